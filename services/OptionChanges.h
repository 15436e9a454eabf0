#pragma once
#include <QByteArray>
#include <QObject>
#include <QVariant>

// Changes of options made while the program runs: sets a value in the user layer of the
// process-wide configuration and tells every listener (views, kits, panes, the application).
// One instance per process, made on first use; GUI thread only.
class OptionChanges : public QObject
{
    Q_OBJECT
public:
    static OptionChanges* instance();

    // Sets option name (a dotted key, kit prefix included) to value; false, with nothing
    // emitted, without a configuration or when value is already in effect. An invalid value
    // removes the user's setting.
    bool setOption(const QByteArray& name, const QVariant& value);

signals:
    void optionChanged(const QByteArray& name, const QVariant& value);

private:
    OptionChanges() = default;
};
