// A walk over a statement stream by the operand layouts of the statement
// table: where each statement starts and ends, as kkdis lists them. It needs
// no run-time state, so the runtime's error report and kkdis --at share it
// without linking the listing tools. Every read is checked against the end
// of the stream; a byte that does not start a whole statement is a unit of
// its own, as kkdis shows it in `.bytes`.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

struct stmtspan {
    uint32_t pos = 0;    // stream position of the statement's first byte
    uint32_t end = 0;    // position after its last byte
    int code = -1;       // statement code; -1 for a byte that does not decode
    uint8_t header = 0;  // with code 50: 1 a SUB header, 2 a FUNCTION header
};

// The statements of `stream` from its first byte to its last. `funcentries`
// are the entry addresses of the image's user functions (its function
// table): a FUNCTION header starts at each, and a SUB header at each CALL
// target, with a layout of its own.
std::vector<stmtspan> walkstatements(std::span<const uint8_t> stream,
                                     std::span<const uint32_t> funcentries);

// The statement that raised an error reported at `pos`, or nullptr when no
// unit of `spans` holds it. A statement reports the position of the next
// byte it would read, so the statement that ends at pos comes first; else
// the one holding the byte at pos.
const stmtspan* failingstatement(const std::vector<stmtspan>& spans, uint32_t pos);

// The unit of `spans` that holds the byte at pos, or nullptr past the end.
const stmtspan* statementholding(const std::vector<stmtspan>& spans, uint32_t pos);

// The mnemonic kkdis writes for the statement ("print", "sub", "function"),
// or nullptr for a byte that does not decode.
const char* statementname(const stmtspan& s);
