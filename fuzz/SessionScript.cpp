/*
 * Turns a byte string into calls on a terminal session and shows the results in a headless engine.
 * playSession reads the records in a loop, while ImageSink listens for the session's snapshots and
 * sends them on to its engine. What the session holds afterwards is not checked here, so the
 * answer is always empty.
 */
#include "fuzz/SessionScript.h"

#include "fuzz/FuzzInput.h"

#include "editor/EngineMessages.h"
#include "support/HeadlessEngine.h"
#include "terminal/SuperSession.h"
#include "terminal/TerminalEmulator.h"
#include "terminal/TerminalScreen.h"

#include <array>

namespace {

// The character sets whose multibyte characters the session steps over.
constexpr std::array<const char*, 8> Charsets = {"UTF-8", "GB18030", "Big5", "Shift_JIS",
                                                 "EUC-JP", "EUC-KR", "ISO-8859-1", "UTF-8"};

constexpr std::array<int, 12> Keys = {0, Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Tab, Qt::Key_Escape,
                                      Qt::Key_Up, Qt::Key_Left, Qt::Key_Home, Qt::Key_Delete, Qt::Key_F1,
                                      Qt::Key_F12, Qt::Key_A};

// Snapshots the session's screens and applies every image it sends, as the view does.
class ImageSink
{
public:
    explicit ImageSink(SuperSession& session) : session_(session)
    {
        engine_.send(Message::setViewMode, 2);
        // The connection lives as long as context_. Declared last, that member is destroyed first,
        // so no snapshot reaches an engine already gone.
        QObject::connect(&session, &SuperSession::screenChanged, &context_, [this](TerminalSnapshotRef image) {
            engine_.send(Message::applyTerminalSnapshot, QVariant::fromValue(image));
        });
    }
    void apply()
    {
        session_.terminal().screen().markChanged();
        session_.terminal().emitSnapshot();
    }

private:
    SuperSession& session_;
    HeadlessEngine engine_;
    QObject context_;
};

} // namespace

std::string playSession(SuperSession& session, const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    session.setCodec(Charsets[input.byte() % Charsets.size()]);
    ImageSink images(session);
    while (!input.atEnd()) {
        const uint8_t operation = input.byte();
        const QByteArray payload = input.take(input.byte());
        switch (operation % 8) {
        case 0:
        case 1:
        case 2:
        case 3:
            session.processData(payload);
            break;
        case 4: {
            // Rows come out as 1 to 60 and columns as 1 to 200: bytes 130 and 79 give 1 + 130 % 60
            // = 11 rows and 80 columns.
            const int rows = payload.size() > 0 ? 1 + uint8_t(payload[0]) % 60 : 2;
            const int columns = payload.size() > 1 ? 1 + uint8_t(payload[1]) % 200 : 1;
            session.terminal().resize(rows, columns);
            break;
        }
        case 5: {
            const int key = payload.isEmpty() ? 0 : Keys[uint8_t(payload[0]) % Keys.size()];
            // The low three bits land on Qt's Shift, Control and Alt flags, which start at bit 25,
            // so 5 is Shift with Alt. Bytes from the third on are the typed text.
            const auto modifiers = Qt::KeyboardModifiers(payload.size() > 1 ? (uint8_t(payload[1]) & 7) << 25 : 0);
            session.typeKey(key, modifiers, session.toUnicode(payload.mid(2)));
            break;
        }
        default:
            images.apply();
            break;
        }
    }
    images.apply();
    return {};
}
