// The module's own small C++ runtime pieces (new and delete are the
// engine's, in sys/allocation.cpp).
#include <cstdlib>

extern "C" void __cxa_pure_virtual() { std::abort(); }
