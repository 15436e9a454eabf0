#pragma once
// The notification events a document builds for its editors' text widget. Each is created as a
// shared object (event and counts in one block) so that the widget's queue can keep it after the
// synchronous delivery to the watchers.

#include <QEvent>

#include <memory>

using SharedEvent = std::shared_ptr<QEvent>;

class SciTextMultiChangeEvent;
