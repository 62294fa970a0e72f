#include "test_seams.h"

#include <utility>

namespace tovu {
namespace {

struct Seam
{
    const char *name;
    std::function<void()> reset;
};

// Made on first use: seams register from static objects of other files, in any order.
std::vector<Seam> &seams()
{
    static std::vector<Seam> list;
    return list;
}

} // namespace

void registerTestSeam(const char *name, std::function<void()> reset)
{
    seams().push_back({name, std::move(reset)});
}

void resetTestSeams()
{
    for (const Seam &seam : seams())
        seam.reset();
}

std::vector<const char *> testSeamNames()
{
    std::vector<const char *> names;
    for (const Seam &seam : seams())
        names.push_back(seam.name);
    return names;
}

} // namespace tovu
