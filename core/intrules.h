// Which floating instructions give an integer result: the operand type sets
// of the byte-level evaluator (expr.cpp) and the decoded one (exprcache.cpp).
// A floating +, *, - or / stores into the integer temporary when both
// operands' type codes are in the operator's set. The local integer variable
// (70) belongs to none of them; stored programs rely on these exact sets.
#pragma once
#include "stmtinfo.h"

// Addition (and an assignment's source fetched as an integer).
constexpr bool addint(int t)
{
    return t == T_INT || t == T_INTA || t == T_LINTA || t == T_ITEMP || t == T_ICONST;
}
// Multiplication.
constexpr bool mulint(int t)
{
    return t == T_INT || t == T_INTA || t == T_LINTA || t == T_ITEMP;
}
// Subtraction and division.
constexpr bool subint(int t)
{
    return t == T_INT || t == T_INTA || t == T_LINTA;
}
