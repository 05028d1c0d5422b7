// Checks Trellion's Kubernetes Job against the Kubernetes API's JSON schema (kubernetes-models
// validates with the schemas generated from the API's OpenAPI document), then what the recipe
// itself promises: one indexed pod per node on amd64 nodes, Guaranteed whole CPUs, no restarts,
// a retry per index and a deadline, the report alone on standard output, and a restricted
// security context. Prints each fault and exits 1 on any.
//
// Usage: node kubernetes_job_check.mjs MANIFEST, from a folder whose node_modules hold
// kubernetes-models and yaml (both are ES modules, found beside the script, not by NODE_PATH).
import fs from "fs";
import YAML from "yaml";
import { Job } from "kubernetes-models/batch/v1/Job";

const faults = [];
const expect = (ok, what) => { if (!ok) faults.push(what); };

function schemaFaults(document) {
  try {
    new Job(document).validate();
    return null;
  } catch (error) {
    return String(error.message || error);
  }
}

const documents = YAML.parseAllDocuments(fs.readFileSync(process.argv[2], "utf8")).map((d) => d.toJS());
expect(documents.length === 1, `one document, not ${documents.length}`);
const job = documents[0];
const fault = schemaFaults(job);
expect(fault === null, `the API schema refuses the Job: ${fault}`);

// The validator refuses what the API refuses: a count that is not a number.
const broken = JSON.parse(JSON.stringify(job));
broken.spec.completions = "four";
expect(schemaFaults(broken) !== null, "the schema check accepts completions: \"four\"");

const jobSpec = job.spec || {};
const pod = (jobSpec.template || {}).spec || {};
expect(job.apiVersion === "batch/v1" && job.kind === "Job", "not a batch/v1 Job");
expect(jobSpec.completionMode === "Indexed", "completionMode is not Indexed");
expect(Number.isInteger(jobSpec.completions) && jobSpec.completions === jobSpec.parallelism,
       "completions and parallelism differ");
expect(pod.restartPolicy === "Never", "restartPolicy is not Never");
const antiAffinity = ((pod.affinity || {}).podAntiAffinity || {}).requiredDuringSchedulingIgnoredDuringExecution || [];
const labels = ((jobSpec.template || {}).metadata || {}).labels || {};
expect(antiAffinity.some((term) => term.topologyKey === "kubernetes.io/hostname" &&
       Object.entries(term.labelSelector.matchLabels || {}).every(([k, v]) => labels[k] === v)),
       "no required anti-affinity on kubernetes.io/hostname that selects the Job's own pods");
const containers = pod.containers || [];
expect(containers.length === 1, "not one container");
for (const container of containers) {
  const { requests = {}, limits = {} } = container.resources || {};
  expect(/^[1-9][0-9]*$/.test(String(requests.cpu)), `cpu request ${requests.cpu} is not whole`);
  for (const resource of ["cpu", "memory"]) {
    expect(requests[resource] !== undefined && String(requests[resource]) === String(limits[resource]),
           `the ${resource} request and limit differ`);
  }
  const args = container.args || [];
  expect(args.includes("--json") && args[args.indexOf("--json") + 1] === "-",
         "the report does not go to standard output (--json -)");
  // Standard error must not join the report in the pod's logs.
  expect((container.command || []).join(" ").includes("2>"),
         "the program's standard error is not kept out of the logs");
  const security = container.securityContext || {};
  expect(security.allowPrivilegeEscalation === false, "privilege escalation is not refused");
  expect(security.readOnlyRootFilesystem === true, "the root file system is writable");
  expect(JSON.stringify((security.capabilities || {}).drop) === '["ALL"]',
         "not every capability is dropped");
  const env = Object.fromEntries((container.env || []).map((e) => [e.name, e]));
  for (const [name, field] of [["TRELLION_KUBERNETES_NODE", "spec.nodeName"],
                               ["TRELLION_KUBERNETES_POD", "metadata.name"]]) {
    expect(((env[name] || {}).valueFrom || {}).fieldRef?.fieldPath === field,
           `${name} is not the pod's ${field}`);
  }
}
const podSecurity = pod.securityContext || {};
expect(podSecurity.runAsNonRoot === true && Number.isInteger(podSecurity.runAsUser) &&
       podSecurity.runAsUser > 0, "the pod may run as root");
expect((podSecurity.seccompProfile || {}).type === "RuntimeDefault",
       "the pod does not use the runtime's default seccomp profile");
expect((pod.nodeSelector || {})["kubernetes.io/arch"] === "amd64", "no amd64 node selector");
expect(Number.isInteger(jobSpec.backoffLimitPerIndex), "no backoffLimitPerIndex");
expect(Number.isInteger(jobSpec.activeDeadlineSeconds), "no deadline (activeDeadlineSeconds)");

// The schema knows the newer fields: a wrong type is refused.
const brokenIndex = JSON.parse(JSON.stringify(job));
brokenIndex.spec.backoffLimitPerIndex = "once";
expect(schemaFaults(brokenIndex) !== null, "the schema check accepts backoffLimitPerIndex: \"once\"");

for (const f of faults) console.error(`FAIL: ${f}`);
if (faults.length > 0) process.exit(1);
console.log(`${process.argv[2]}: a valid Indexed Job of ${jobSpec.completions} pods, one per node`);
