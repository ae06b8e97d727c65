// Helpers the compiler calls on Windows and that neither KERNEL32 nor the C runtime DLL export:
// the stack probe for frames larger than a page, and on x86 the 64-bit unsigned division.
#include <stdint.h>

// __chkstk: RAX (x64) or EAX (x86) holds a frame size. Touches each page from the caller's stack
// pointer down to the new frame, so that the guard page commits the stack in order. On x64 the
// caller then lowers RSP itself and every register is kept; on x86 the helper lowers ESP to the
// new frame and keeps every register but the flags.
#if defined(__x86_64__)
__asm__(
    ".text\n"
    ".globl __chkstk\n"
    "__chkstk:\n"
    "  pushq %rcx\n"
    "  pushq %rax\n"
    "  leaq 24(%rsp), %rcx\n"  // the caller's RSP
    "1:\n"
    "  cmpq $0x1000, %rax\n"
    "  jb 2f\n"
    "  subq $0x1000, %rcx\n"
    "  orq $0, (%rcx)\n"
    "  subq $0x1000, %rax\n"
    "  jmp 1b\n"
    "2:\n"
    "  subq %rax, %rcx\n"
    "  orq $0, (%rcx)\n"
    "  popq %rax\n"
    "  popq %rcx\n"
    "  ret\n");
#elif defined(__i386__)
__asm__(
    ".text\n"
    ".globl __chkstk\n"
    "__chkstk:\n"
    "  pushl %ecx\n"
    "  leal 8(%esp), %ecx\n"  // the caller's ESP
    "1:\n"
    "  cmpl $0x1000, %eax\n"
    "  jb 2f\n"
    "  subl $0x1000, %ecx\n"
    "  orl $0, (%ecx)\n"
    "  subl $0x1000, %eax\n"
    "  jmp 1b\n"
    "2:\n"
    "  subl %eax, %ecx\n"
    "  orl $0, (%ecx)\n"      // ECX: the new top of the stack
    "  leal 4(%esp), %eax\n"  // where the return address is
    "  movl %ecx, %esp\n"
    "  movl -4(%eax), %ecx\n"  // the caller's ECX
    "  pushl (%eax)\n"
    "  subl %esp, %eax\n"  // the frame size again
    "  ret\n");

namespace {

// (hi:lo) / d for hi < d: one DIV instruction.
inline uint32_t DivideNarrow(uint32_t hi, uint32_t lo, uint32_t d, uint32_t* remainder) {
  uint32_t quotient;
  __asm__("divl %4" : "=a"(quotient), "=d"(*remainder) : "a"(lo), "d"(hi), "rm"(d));
  return quotient;
}

// n / d and n % d for d != 0, without calling the helpers being defined.
uint64_t DivideWide(uint64_t n, uint64_t d, uint64_t* remainder) {
  const uint32_t n_hi = uint32_t(n >> 32), n_lo = uint32_t(n);
  if ((d >> 32) == 0) {
    const uint32_t d32 = uint32_t(d);
    const uint32_t q_hi = n_hi / d32;
    uint32_t r;
    const uint32_t q_lo = DivideNarrow(n_hi % d32, n_lo, d32, &r);
    *remainder = r;
    return (uint64_t(q_hi) << 32) | q_lo;
  }
  // A divisor of 2^32 or more leaves a quotient below 2^32: shift and subtract.
  uint64_t q = 0, r = 0;
  for (int bit = 63; bit >= 0; --bit) {
    r = (r << 1) | ((n >> bit) & 1);
    if (r >= d) {
      r -= d;
      q |= uint64_t{1} << bit;
    }
  }
  *remainder = r;
  return q;
}

}  // namespace

// The compiler's calls: both operands on the stack, the result in EDX:EAX, the callee pops.
extern "C" __attribute__((stdcall, used)) uint64_t QuorUnsignedDivide(
    uint64_t n, uint64_t d) __asm__("__aulldiv");
extern "C" __attribute__((stdcall, used)) uint64_t QuorUnsignedRemainder(
    uint64_t n, uint64_t d) __asm__("__aullrem");

uint64_t QuorUnsignedDivide(uint64_t n, uint64_t d) {
  uint64_t r;
  return DivideWide(n, d, &r);
}

uint64_t QuorUnsignedRemainder(uint64_t n, uint64_t d) {
  uint64_t r;
  DivideWide(n, d, &r);
  return r;
}
#endif
