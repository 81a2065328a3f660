/*
 * Finds a parameter's row by exact name, scanning the table in position order.
 */
#include "params/ParamTable.h"

namespace rodaveda {

const ParamRow* FindParamRow(std::string_view name) {
    if (name.empty()) return nullptr;
    for (const ParamRow& row : kParamTable)
        if (row.name == name) return &row;
    return nullptr;
}

} // namespace rodaveda
