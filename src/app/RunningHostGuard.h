#pragma once
// The program entry's guard against a host application that runs: the
// installer must not write the libraries of a program that has them open.

namespace xxj {

class Machine;
class UserInterface;

// The year of the first running process of the machine whose upper-cased
// executable name contains a checked host executable ("ZKPM2011.EXE" or
// "ZKPM2012.EXE" 2012, "ZKPM2006.EXE" 2006, "ZKPM2010.EXE" 2010,
// "ZKPM2008.EXE" 2008), else 0. The 2013 and 2016 editions are not checked.
int FindRunningHostEdition(Machine& machine);

// The program entry's guard: when a checked host edition runs, shows the
// box that asks the user to close it and returns true; the program then
// ends without a window.
bool StopForRunningHost(Machine& machine, UserInterface* ui);

}  // namespace xxj
