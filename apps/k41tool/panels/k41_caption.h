#pragma once
// Changes the caption of an existing list column and repaints the header.
// Stands in until the list control has a caption setter of its own.

#include <QString>

namespace Upp {
class eArrayCtrl;
}

void set_column_caption(Upp::eArrayCtrl& list, int column, const QString& text);
// The caption the header shows for a column.
QString column_caption(Upp::eArrayCtrl& list, int column);
