/*
 * Each text change restarts a single-shot timer, so a burst of typing ends in one signal, which
 * carries the text as it stands at the timeout.
 */
#include "widgets/FilterEdit.h"

#include <QTimer>

FilterEdit::FilterEdit(QWidget* parent)
    : LineEdit(parent)
{
    setObjectName(QStringLiteral("FilterEdit"));
    m_filterTimer = new QTimer(this);
    m_filterTimer->setSingleShot(true);
    m_filterTimer->setInterval(300);
    setPlaceholderText(tr("Filter"));
    updatePlaceHolderState();
    connect(this, &QLineEdit::textChanged, m_filterTimer, qOverload<>(&QTimer::start));
    connect(m_filterTimer, &QTimer::timeout, this, [this] { emit filterChanged(text()); });
}
