#include "terminal/SuperSession.h"

// The control functions host output calls at high rates (renditions, cursor placement,
// erasing, scrolling): bound sequences reach them without the meta-call. Any other control
// function still works through the meta-call, only a little slower.
std::vector<BoundControlCalls::Direct> SuperSession::directControlCalls()
{
    // Renditions come with nearly every cell of colourful output: the emulator reads their text
    // where the parser holds it, with no copy into a byte array first. It keeps nothing of it.
    BoundControlCalls::Direct rendition = BoundControlCalls::direct<&SuperSession::selectGraphicRendition>("selectGraphicRendition");
    rendition.function = [](QObject* receiver, const char* subject, const ControlSequenceTable::Decoded& decoded,
                            const int* source, BoundControlCalls::TextBuffers*) {
        const ControlSequenceTable::Parameter& parameter = decoded.parameters[source[0]];
        static_cast<SuperSession*>(receiver)->emulator->selectGraphicRendition(subject + parameter.begin, parameter.length);
    };
#define VELM_DIRECT_CALL(function) BoundControlCalls::direct<&SuperSession::function>(#function)
    return {
        rendition,
        VELM_DIRECT_CALL(moveCursor),
        VELM_DIRECT_CALL(moveCursorUp),
        VELM_DIRECT_CALL(moveCursorDown),
        VELM_DIRECT_CALL(moveCursorForward),
        VELM_DIRECT_CALL(moveCursorBackward),
        VELM_DIRECT_CALL(moveCursorColumn),
        VELM_DIRECT_CALL(moveCursorLine),
        VELM_DIRECT_CALL(eraseLine),
        VELM_DIRECT_CALL(eraseScreen),
        VELM_DIRECT_CALL(eraseCharacter),
        VELM_DIRECT_CALL(insertCharacter),
        VELM_DIRECT_CALL(deleteCharacter),
        VELM_DIRECT_CALL(insertLine),
        VELM_DIRECT_CALL(deleteLine),
        VELM_DIRECT_CALL(scrollUp),
        VELM_DIRECT_CALL(scrollDown),
        VELM_DIRECT_CALL(setTopBottomMargins),
        VELM_DIRECT_CALL(repeatCharacter),
    };
#undef VELM_DIRECT_CALL
}
