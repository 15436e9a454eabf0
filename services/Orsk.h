#pragma once
#include <QObject>

// The enumerations shared by scripts, windows, the text widget and the terminal. Scripts
// see every key of every enumeration as an integer property of the frozen global object
// "Velm", so no key name may occur in two enumerations. The declaration order is the
// meta-object order that scripts and tools rely on.
namespace Orsk {
Q_NAMESPACE

enum CaseSensitivity { CaseInsensitive = 0, CaseSensitive = 1 };
Q_ENUM_NS(CaseSensitivity)

enum KeyMode { NormalMode = 0, CommandMode = 1 };
Q_ENUM_NS(KeyMode)

enum MessageLevel {
    NormalMessage = 0,
    InfoMessage = 1,
    QuestionMessage = 2,
    WarningMessage = 3,
    ErrorMessage = 4,
    CriticalMessage = 5
};
Q_ENUM_NS(MessageLevel)

// The values of Qt::Orientation.
enum Orientation { Horizontal = 1, Vertical = 2 };
Q_ENUM_NS(Orientation)

// One to one with the message-bar buttons.
enum StandardButton {
    NoneButton = 0,
    OkButton = 0x1,
    YesButton = 0x2,
    YesToAllButton = 0x4,
    NoButton = 0x8,
    NoToAllButton = 0x10,
    AbortButton = 0x20,
    ApplyButton = 0x40,
    CancelButton = 0x80,
    CloseButton = 0x100,
    DiscardButton = 0x200,
    HelpButton = 0x400,
    IgnoreButton = 0x800,
    ResetButton = 0x1000,
    RestoreButton = 0x2000,
    RetryButton = 0x4000,
    UserButton = 0x8000
};
Q_DECLARE_FLAGS(StandardButtons, StandardButton)
Q_FLAG_NS(StandardButtons)

enum CaretShape { LineCaret = 0, BlockCaret = 1, RectangleCaret = 2, UnderlineCaret = 3 };
Q_ENUM_NS(CaretShape)

enum ChangeReason {
    NoneChanged = 0,
    HorizontalScrollChanged = 0x1,
    VerticalScrollChanged = 0x2,
    HeightChanged = 0x4,
    WidthChanged = 0x8,
    ContentChanged = 0x10,
    SelectionChanged = 0x20,
    MarginStyleChanged = 0x40,
    MarginTextChanged = 0x80,
    MarkerAdded = 0x100,
    MarkerRemoved = 0x200,
    WindowMoved = 0x400
};
Q_ENUM_NS(ChangeReason)

enum ColumnMarkerStyle { LineMarker = 0, BackgroundMarker = 1 };
Q_ENUM_NS(ColumnMarkerStyle)

enum ScreenLocation {
    TopLocation = 0,
    OneQuarterLocation = 1,
    CenterLocation = 2,
    ThreeQuarterLocation = 3,
    BottomLocation = 4
};
Q_ENUM_NS(ScreenLocation)

enum Eol { NATIVE = -1, CRLF = 0, CR = 1, LF = 2 };
Q_ENUM_NS(Eol)

enum IndentGuideStyle { LookBothGuide = 0, LookForwardGuide = 1, RealGuide = 2 };
Q_ENUM_NS(IndentGuideStyle)

enum MarginType {
    MarginBlank = 0,
    MarginFold = 1,
    MarginNumber = 2,
    MarginSymbol = 3,
    MarginText = 4,
    MarginTimestamp = 5
};
Q_ENUM_NS(MarginType)

enum TextPosition {
    Nowhere = 0,
    Anywhere = 1,
    LeadingPosition = 2,
    TrailingPosition = 3,
    SelectedPosition = 4
};
Q_ENUM_NS(TextPosition)

enum WrapMode { NoWrap = 0, CharWrap = 1, WordWrap = 2 };
Q_ENUM_NS(WrapMode)

// Terminal character sets; "DecAltSepcial" is spelled so in stored sessions and scripts.
enum Charset {
    CharsetUnknown,
    UserSupplemental,
    Ascii,
    DecSpecial,
    DecAltAscii,
    DecAltSepcial,
    DecSupplemental,
    DecTechnical,
    DecBritish,
    DecDutch,
    DecFinnish,
    DecFrench,
    DecFrenchCanadian,
    DecGerman,
    DecItalian,
    DecNorwegianDanish,
    DecPortuguese,
    DecSpanish,
    DecSwedish,
    DecSwiss,
    IsoCyrillicSupplemental,
    IsoGreekSupplemental,
    IsoHebrewSupplemental,
    IsoLatin1Supplemental,
    IsoLatin2Supplemental,
    IsoTurkishSupplemental,
    CharsetMax
};
Q_ENUM_NS(Charset)

enum FingerprintType { Sha1 = 0, Md5 = 1, Sha256 = 2 };
Q_ENUM_NS(FingerprintType)

enum SessionAuthState {
    AuthError = -1,
    AuthSuccess = 0,
    AuthDenied = 1,
    AuthPartial = 2,
    AuthAgain = 3
};
Q_ENUM_NS(SessionAuthState)

enum SessionServer { ServerUnknown = 0, ServerKnown = 1, ServerChanged = 2, ServerMismatched = 3 };
Q_ENUM_NS(SessionServer)

// Closing (5) comes before Listening (6): stored values depend on it.
enum SessionState {
    Unconnected = 0,
    HostLookup = 1,
    Connecting = 2,
    Connected = 3,
    Bound = 4,
    Closing = 5,
    Listening = 6,
    HostAuthed = 7,
    HostAuthing = 8,
    HostDenied = 9,
    HostVerified = 10,
    ShellOpened = 11
};
Q_ENUM_NS(SessionState)

enum Status { Error = -1, Ok = 0 };
Q_ENUM_NS(Status)

} // namespace Orsk

Q_DECLARE_OPERATORS_FOR_FLAGS(Orsk::StandardButtons)
