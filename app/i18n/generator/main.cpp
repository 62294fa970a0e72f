// tovu_l10n_gen --out <dir> [--registry <qualified function>] <record>_l10n.json...
//
// Turns the text record data files into C++ under <dir>/i18n: one header and one source per
// record, and the registry that lists every record. Any problem in any file stops the build with
// one line per problem, naming the file, the field and the language.

#include "records.h"

#include <algorithm>
#include <exception>
#include <iostream>

int main(int argc, char **argv)
{
    using namespace tovu::l10ngen;
    std::filesystem::path outDir;
    std::string registry = "tovu::l10n::records";
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--out" && i + 1 < argc) {
            outDir = argv[++i];
        } else if (arg == "--registry" && i + 1 < argc) {
            registry = argv[++i];
        } else if (arg.starts_with("--")) {
            std::cerr << "tovu_l10n_gen: unknown option " << arg << "\n";
            return 2;
        } else {
            inputs.emplace_back(arg);
        }
    }
    if (outDir.empty()) {
        std::cerr << "usage: tovu_l10n_gen --out <dir> [--registry <qualified function>] "
                     "<record>_l10n.json...\n";
        return 2;
    }
    std::sort(inputs.begin(), inputs.end(), [](const auto &a, const auto &b) {
        return a.filename() < b.filename();
    });

    std::vector<std::string> errors;
    std::vector<Record> records;
    for (const auto &path : inputs) {
        if (auto record = readRecord(path, errors))
            records.push_back(std::move(*record));
    }
    if (!errors.empty()) {
        for (const auto &e : errors)
            std::cerr << "error: " << e << "\n";
        std::cerr << "tovu_l10n_gen: " << errors.size()
                  << (errors.size() == 1 ? " problem" : " problems")
                  << " in the text records; nothing was generated\n";
        return 1;
    }
    try {
        writeRecords(records, outDir, registry);
    } catch (const std::exception &e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
