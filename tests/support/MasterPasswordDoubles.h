#pragma once
// Stand-ins for the master-password prompt and the options it records, for tests that set up or
// unlock a master key without dialogs or a configuration.

#include "terminal/MasterPassword.h"

#include <QMap>
#include <QStringList>

#include <vector>

// Answers the prompts from a script (nullopt cancels; past its end every prompt is cancelled)
// and records the labels it was shown.
class ScriptedPrompt : public MasterPasswordPrompt
{
public:
    std::vector<std::optional<QString>> answers;
    QStringList labels;
    std::optional<QString> askPassword(const QString& label) override
    {
        labels << label;
        if (labels.size() > int(answers.size()))
            return std::nullopt;
        return answers[size_t(labels.size() - 1)];
    }
};

class MapOptions : public MasterPasswordOptions
{
public:
    QMap<QByteArray, QVariant> values;
    QVariant option(const QByteArray& name) const override { return values.value(name); }
    void setOption(const QByteArray& name, const QVariant& value) override { values[name] = value; }
};
