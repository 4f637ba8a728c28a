// A program that adds an amount to every January price of a quota library
// and saves it, for the Windows tests that end a save at random moments: a
// Windows test cannot fork a saver of its own. It writes one byte to its
// output once the library is open and the save begins.
// Usage: xxjlibrarysaver LIBRARY AMOUNT   (LIBRARY a Windows path)

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/Machine.h"
#include "quota/DekProject.h"
#include "support/base/Errors.h"
#include "support/base/TextEncoding.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: xxjlibrarysaver LIBRARY AMOUNT\n";
    return 2;
  }
  const double amount = std::atof(argv[2]);
  try {
    const std::unique_ptr<xxj::Machine> machine = xxj::NewDefaultMachine();
    xxj::TDekProject project(*machine, nullptr);
    project.Open(argv[1]);
    for (xxj::TCustomObject* row : project.GetTXXJs()->List())
      row->SetFloatValue(xxj::TDek_TXXJ::JAN, row->GetFloatValue(xxj::TDek_TXXJ::JAN) + amount);
    project.SetModified(true);
    std::fputc('s', stdout);
    std::fflush(stdout);
    project.Save();
  } catch (const xxj::Exception& error) {
    std::cerr << xxj::Utf8FromGbk(error.Message()) << "\n";
    return 1;
  }
  return 0;
}
