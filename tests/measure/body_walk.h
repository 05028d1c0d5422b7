#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace trellion {

// What a walk through a loop body saw, from its first byte to where the tail stands.
struct TBodyWalk {
  std::string fault;      // empty where the body reached its end; else what stopped it
  std::vector<bool> ran;  // by body byte: part of an instruction that ran
  int calls = 0;
  int returns = 0;
  int deepest = 0;  // the most calls outstanding at once
  int conditionalTaken = 0;
  std::set<std::pair<int, int>> indirectPairs;  // (site, target), by body offset
  int indirectJumps = 0;
  std::vector<bool> directions;  // of the JZ at offset 6, in order: taken or not
};

// Runs one iteration of a body as the processor would, for the few instructions the branch
// kernels use, with ESI at `dataAddress` (the data block `data`) and the body at `bodyAddress`.
// Anything else, INT3 included, ends the walk with a fault naming the byte and its offset; so
// does a return with no call outstanding or a walk of more than `limit` instructions.
inline TBodyWalk WalkBody(std::span<const std::uint8_t> body, std::uint32_t bodyAddress,
                          std::span<const std::uint8_t> data, std::uint32_t dataAddress,
                          long limit = 50'000'000) {
  TBodyWalk walk;
  walk.ran.assign(body.size(), false);
  const auto end = static_cast<std::int64_t>(body.size());
  std::uint32_t eax = 0, edx = 0, edi = 0;
  const std::uint32_t esi = dataAddress;
  bool zf = false, cf = false;
  std::vector<std::int64_t> stack;
  const auto read32 = [](const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
  };
  const auto dataAt = [&](std::uint32_t address, int bytes) -> const std::uint8_t* {
    if (address < dataAddress || address - dataAddress + bytes > data.size()) return nullptr;
    return data.data() + (address - dataAddress);
  };
  std::int64_t pc = 0;
  for (long step = 0; pc != end; ++step) {
    if (pc < 0 || pc > end || step == limit) {
      walk.fault = "left the body at " + std::to_string(pc);
      return walk;
    }
    const std::uint8_t* at = body.data() + pc;
    const auto has = [&](std::initializer_list<std::uint8_t> bytes) {
      return pc + static_cast<std::int64_t>(bytes.size()) <= end &&
             std::equal(bytes.begin(), bytes.end(), at);
    };
    const auto rel8 = [&](int length) { return pc + length + static_cast<std::int8_t>(at[1]); };
    const auto rel32 = [&](int from, int length) {
      return pc + length + static_cast<std::int32_t>(read32(at + from));
    };
    int length = 0;
    std::optional<std::int64_t> next;
    if (has({0xE8}) && pc + 5 <= end) {  // call rel32
      length = 5;
      stack.push_back(pc + 5);
      ++walk.calls;
      walk.deepest = std::max(walk.deepest, static_cast<int>(stack.size()));
      next = rel32(1, 5);
    } else if (has({0xC3})) {  // ret
      length = 1;
      if (stack.empty()) {
        walk.fault = "ret with no call outstanding at " + std::to_string(pc);
        return walk;
      }
      ++walk.returns;
      next = stack.back();
      stack.pop_back();
    } else if (has({0xE9}) && pc + 5 <= end) {
      length = 5;
      next = rel32(1, 5);
    } else if (has({0xEB}) && pc + 2 <= end) {
      length = 2;
      next = rel8(2);
    } else if ((has({0x74}) || has({0x72})) && pc + 2 <= end) {  // jz, jb
      length = 2;
      const bool taken = at[0] == 0x74 ? zf : cf;
      if (at[0] == 0x74 && pc == 6) walk.directions.push_back(taken);
      if (taken && at[0] == 0x74) ++walk.conditionalTaken;
      next = taken ? rel8(2) : pc + 2;
    } else if (has({0x0F, 0x83}) && pc + 6 <= end) {  // jnc rel32
      length = 6;
      next = cf ? pc + 6 : rel32(2, 6);
    } else if (has({0x90})) {  // nop
      length = 1;
    } else if (has({0x89, 0xF7})) {  // mov edi, esi
      length = 2;
      edi = esi;
    } else if (has({0x8B, 0x87}) && pc + 6 <= end) {  // mov eax, [edi + disp32]
      length = 6;
      const std::uint8_t* value = dataAt(edi + read32(at + 2), 4);
      if (!value) {
        walk.fault = "a load outside the data block at " + std::to_string(pc);
        return walk;
      }
      eax = read32(value);
    } else if (has({0xFF, 0xE0})) {  // jmp eax
      length = 2;
      next = static_cast<std::int64_t>(eax) - bodyAddress;
      walk.indirectPairs.insert({static_cast<int>(pc), static_cast<int>(*next)});
      ++walk.indirectJumps;
    } else if (has({0x0F, 0xBA, 0xFF, 0x02})) {  // btc edi, 2
      length = 4;
      cf = (edi & 4) != 0;
      edi ^= 4;
    } else if (has({0x31, 0xC0})) {  // xor eax, eax
      length = 2;
      eax = 0;
      zf = true;
      cf = false;
    } else if (has({0x31, 0xD2})) {  // xor edx, edx
      length = 2;
      edx = 0;
      zf = true;
      cf = false;
    } else if (has({0x80, 0x3C, 0x16, 0x00})) {  // cmp byte [esi + edx], 0
      length = 4;
      const std::uint8_t* value = dataAt(esi + edx, 1);
      if (!value) {
        walk.fault = "a load outside the data block at " + std::to_string(pc);
        return walk;
      }
      zf = *value == 0;
      cf = false;
    } else if (has({0xFF, 0xC2})) {  // inc edx, which keeps CF
      length = 2;
      zf = ++edx == 0;
    } else if (has({0x81, 0xFA}) && pc + 6 <= end) {  // cmp edx, imm32
      length = 6;
      const std::uint32_t value = read32(at + 2);
      zf = edx == value;
      cf = edx < value;
    } else {
      char byte[8];
      std::snprintf(byte, sizeof byte, "%02X", at[0]);
      walk.fault = "runs byte " + std::string(byte) + " at " + std::to_string(pc);
      return walk;
    }
    for (int i = 0; i < length; ++i) walk.ran[pc + i] = true;
    pc = next.value_or(pc + length);
  }
  if (!stack.empty()) walk.fault = std::to_string(stack.size()) + " calls never returned";
  return walk;
}

}  // namespace trellion
