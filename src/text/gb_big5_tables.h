#pragma once

#include <QtGlobal>
#include <vector>

namespace velora {

// One double-byte code (first byte × 256 + second byte) and the code of the
// same character in the other character set.
struct CodePair {
    quint16 code;
    quint16 converted;
};

// Pairs sorted by code ascending; among equal codes the first one counts.
using CodeTable = std::vector<CodePair>;

// Built once, on first use, from the system's converters: every GB2312 code
// whose character also has a Big5 code, and every Big5 code whose character also
// has a GB2312 code.
const CodeTable &GbToBig5Table();
const CodeTable &Big5ToGbTable();

// Finds the converted code of a code; false when the table does not hold it.
bool FindConvertedCode(const CodeTable &table, quint16 code, quint16 *converted);

} // namespace velora
