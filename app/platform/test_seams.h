#pragma once

// One registry of the process-wide test seams: the set…Source functions, the …Slot() statics and
// the reset…ForTests family. Each seam's owner registers once, where the seam is defined, how it
// goes back to the program's default:
//
//   const TestSeam lanHubSeam("startup LAN hub source", [] { setLanHubSource({}); });
//
// and resetTestSeams() runs every registration, in the order they were made. The test main calls it
// before each test; the program never does. The route table is no seam: it is the program's own
// wiring, installed once by the program (and once by the test main), and never reset.

#include <functional>
#include <vector>

namespace tovu {

// Registers how a seam goes back to the program's default; `name` says which seam (a literal).
void registerTestSeam(const char *name, std::function<void()> reset);

// Puts every registered seam back to the program's default.
void resetTestSeams();

// The names of the registered seams, in the order they were registered.
std::vector<const char *> testSeamNames();

// Registers in its constructor: a static object of this type in the seam's defining file.
struct TestSeam final
{
    TestSeam(const char *name, std::function<void()> reset)
    {
        registerTestSeam(name, std::move(reset));
    }
};

} // namespace tovu
