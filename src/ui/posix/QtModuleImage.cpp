#include "ui/posix/QtModuleImage.h"

// XXJ_QT_MODULE_IMAGE names the module's file; the build recompiles this
// source whenever the module changes.
__asm__(
    ".pushsection .rodata.xxj_qt_module, \"a\", @progbits\n"
    ".balign 64\n"
    ".globl xxj_qt_module_begin\n"
    ".hidden xxj_qt_module_begin\n"
    "xxj_qt_module_begin:\n"
    ".incbin \"" XXJ_QT_MODULE_IMAGE
    "\"\n"
    ".globl xxj_qt_module_end\n"
    ".hidden xxj_qt_module_end\n"
    "xxj_qt_module_end:\n"
    ".popsection\n");

extern "C" const unsigned char xxj_qt_module_begin[];
extern "C" const unsigned char xxj_qt_module_end[];

namespace xxj {

std::span<const unsigned char> QtModuleImage() {
  return {xxj_qt_module_begin, xxj_qt_module_end};
}

}  // namespace xxj
