#include <exception>

#include "ui/application.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
  trellion::TApplication application(argc, argv);
  try {
    trellion::TForm1 form;
    form.show();
    return application.exec();
  } catch (const std::exception& error) {
    // The application object shows what fails in a handler; only building the window ends here.
    application.ShowException(QString::fromLocal8Bit(error.what()));
    return 1;
  }
}
