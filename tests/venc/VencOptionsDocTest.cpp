// docs/venc.md and the option table agree: every option and sub-option venc takes is described
// under "### Options", and every one described there is taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "VencOptions.h"

namespace {

// The texts between pairs of backticks.
std::vector<std::string> Quoted(const std::string& text) {
    std::vector<std::string> out;
    size_t open = text.find('`');
    while (open != std::string::npos) {
        size_t close = text.find('`', open + 1);
        if (close == std::string::npos)
            break;
        out.push_back(text.substr(open + 1, close - open - 1));
        open = text.find('`', close + 1);
    }
    return out;
}

// A table row's cells; "\|" is a bar inside a cell.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (line[i] == '|') {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

// What the Options section says about sub-options, per option. "written" are the names that
// stand where the syntax puts them (key=value anywhere, a bare word in the first column);
// "mentioned" adds every bare word in backticks in the option's rows, which is how the flags
// of the compact rows are described ("`abr` / `cbr` (flags)") but also how libav's own
// names are quoted ("`cpu-used`"), so a mention only counts as documentation.
struct DocSubOptions {
    std::set<std::string> written;
    std::set<std::string> mentioned;
};

struct DocOptions {
    std::set<std::string> options;
    std::map<std::string, DocSubOptions> subOptions;
};

// Splits "key=V:flag,x" (the part of a quoted text after the option) into sub-option pieces
// and files them; pieces that do not start with a lowercase name ("...", "LIST") are skipped.
// Returns how many were filed.
int AddPieces(const std::string& text, bool syntaxPlace, DocSubOptions& into) {
    std::string piece;
    std::stringstream in(text);
    std::string spaced;
    int filed = 0;
    while (in >> spaced) {
        std::replace(spaced.begin(), spaced.end(), ',', ':');
        std::stringstream parts(spaced);
        while (std::getline(parts, piece, ':')) {
            size_t eq = piece.find('=');
            std::string key = piece.substr(0, eq);
            if (key.empty() || !islower(static_cast<unsigned char>(key[0])))
                continue;
            ++filed;
            if (eq != std::string::npos || syntaxPlace)
                into.written.insert(key);
            else
                into.mentioned.insert(key);
        }
    }
    return filed;
}

DocOptions ReadDocOptions(const std::string& doc) {
    DocOptions out;
    std::stringstream in(doc);
    std::string line;
    bool inSection = false, inMainTable = true;
    std::string headingOption;  // a "####" heading that names exactly one option
    while (std::getline(in, line)) {
        if (line == "### Options") {
            inSection = true;
            continue;
        }
        if (!inSection)
            continue;
        if (line.rfind("## ", 0) == 0 || line.rfind("### ", 0) == 0)
            break;
        if (line.rfind("####", 0) == 0) {
            inMainTable = false;
            std::vector<std::string> named = Quoted(line);
            headingOption = named.size() == 1 && named[0].rfind('-', 0) == 0 ? named[0] : "";
            continue;
        }
        if (line.rfind('|', 0) != 0)
            continue;
        std::vector<std::string> cells = Cells(line);
        if (cells.empty())
            continue;
        std::vector<std::string> first = Quoted(cells[0]);
        if (inMainTable) {
            for (const std::string& q : first)
                if (q.rfind('-', 0) == 0)
                    out.options.insert(q.substr(0, q.find(' ')));
        }
        if (!headingOption.empty()) {  // the option's own table: sub-options in column one
            for (const std::string& q : first)
                AddPieces(q, true, out.subOptions[headingOption]);
            for (size_t c = 1; c < cells.size(); ++c)
                for (const std::string& q : Quoted(cells[c]))
                    AddPieces(q, false, out.subOptions[headingOption]);
            continue;
        }
        if (first.empty() || first[0].rfind('-', 0) != 0)
            continue;
        // a row about one option: its sub-options follow it in the first column, or, when the
        // first column holds only the option, are listed in the others
        size_t space = first[0].find(' ');
        std::string option = first[0].substr(0, space);
        DocSubOptions& subs = out.subOptions[option];
        if (space == std::string::npos || AddPieces(first[0].substr(space + 1), true, subs) == 0)
            for (size_t c = 1; c < cells.size(); ++c)
                for (const std::string& q : Quoted(cells[c]))
                    AddPieces(q, false, subs);
    }
    return out;
}

// One line per disagreement between the document and the table.
std::vector<std::string> Disagreements(const std::string& doc,
                                       const std::vector<VencOptionNames>& table) {
    DocOptions d = ReadDocOptions(doc);
    std::vector<std::string> out;
    std::set<std::string> inTable;
    for (const VencOptionNames& o : table) {
        inTable.insert(o.name);
        if (!d.options.count(o.name))
            out.push_back(o.name + ": not documented");
        if (o.subOptions.empty())
            continue;
        const DocSubOptions& subs = d.subOptions[o.name];
        std::set<std::string> taken(o.subOptions.begin(), o.subOptions.end());
        for (const std::string& s : o.subOptions)
            if (!subs.written.count(s) && !subs.mentioned.count(s))
                out.push_back(o.name + " " + s + ": not documented");
        for (const std::string& s : subs.written)
            if (!taken.count(s))
                out.push_back(o.name + " " + s + ": documented, not taken");
    }
    for (const std::string& name : d.options)
        if (!inTable.count(name))
            out.push_back(name + ": documented, not taken");
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(VencOptionsDoc, DocumentAndTableNameTheSameOptions) {
    const std::string path = std::string(VC_TEST_SOURCE_DIR) + "docs/venc.md";
    const std::string doc = ReadFile(path);
    ASSERT_NE(doc.find("### Options"), std::string::npos) << path;
    std::vector<std::string> problems = Disagreements(doc, VencOptionTableNames());
    EXPECT_TRUE(problems.empty()) << [&] {
        std::string all;
        for (const std::string& p : problems)
            all += "  " + p + "\n";
        return "docs/venc.md and the option table disagree:\n" + all;
    }();
}

// The reading of the document itself, on a small one written in the same forms: each way a
// name can be missing on one side is reported, and libav's names quoted in the prose, the
// values of an option and the sections around Options are not taken for options.
TEST(VencOptionsDoc, EveryKindOfDisagreementIsFound) {
    const std::string doc =
        "## Command line\n"
        "| `-early N` | not in the section |\n"
        "### Options\n"
        "| Option | Value | Sets |\n"
        "|---|---|---|\n"
        "| `-o FILE` | path | `mp4`, `-x` |\n"
        "| `-novideo`, `-gone` | flag | |\n"
        "| `-pack LIST` | `size=N`, `tight` | packing |\n"
        "| `-encopts LIST` | sub-options below | |\n"
        "#### `-encopts`\n"
        "| Sub-option | Value | Sets |\n"
        "|---|---|---|\n"
        "| `crf=N`, `turbo` | 0..51 | like `cpu-used` |\n"
        "#### Containers: `-pack`, `-o`\n"
        "| `-pack order=N:size=K` | `quick=1` here is prose |\n"
        "| `-pack LIST` | `loose` |\n"
        "### Inputs\n"
        "| `-late N` | not in the section |\n";
    const std::vector<VencOptionNames> table = {
        {"-o", {}},
        {"-novideo", {}},
        {"-nosound", {}},
        {"-pack", {"size", "tight", "loose", "order", "spare"}},
        {"-encopts", {"crf", "preset"}},
    };
    std::vector<std::string> problems = Disagreements(doc, table);
    std::sort(problems.begin(), problems.end());
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "-encopts preset: not documented",
                            "-encopts turbo: documented, not taken",
                            "-gone: documented, not taken",
                            "-nosound: not documented",
                            "-pack spare: not documented",
                        }));
}

}  // namespace
