/*
 * Keeps one width function for the process in a function-local static, so a lookup before any
 * registration gets the plain rule.
 */
#include "editor/CellColumns.h"

#include <QChar>

namespace {

CellColumnsFunction& registered()
{
    static CellColumnsFunction columns = &plainCellColumns;
    return columns;
}

} // namespace

int plainCellColumns(uint32_t codePoint)
{
    return QChar::isMark(codePoint) ? 0 : 1;
}

void setCellColumns(CellColumnsFunction columns)
{
    registered() = columns ? columns : &plainCellColumns;
}

CellColumnsFunction cellColumns()
{
    return registered();
}
