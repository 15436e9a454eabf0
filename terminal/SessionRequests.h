#pragma once
// The request codes the terminal view and the login wizard send to a session (plain integers:
// both ends and scripts share them). Asynchronous requests go through the session's
// asyncMessage; synchronous ones through syncRequest, or postRequest for an answer by signal.

namespace SessionRequests {

// Asynchronous requests.
constexpr int OpenShellLater = 10;  // [terminal type, rows, columns]
constexpr int ResetCodec = 11;      // the codec becomes ISO-8859-1
constexpr int SaveOptions = 12;     // writes changed session options to their user file
constexpr int FocusChanged = 13;    // focus in (true) or out
constexpr int SetOption = 14;       // option name (bytes), value
constexpr int SetRefreshDelay = 15; // milliseconds
constexpr int ResizeScreen = 16;    // rows, columns

// Synchronous requests and what they answer.
constexpr int AuthInteractive = 0;            // answers, user -> prompts or an auth state
constexpr int AuthInteractiveInstruction = 1; // -> text
constexpr int AuthInteractiveUser = 2;        // -> text
constexpr int AuthNone = 3;                   // user -> methods or an auth state
constexpr int AuthPassword = 4;               // password -> an auth state (the user given before)
constexpr int AutoLogin = 5;                  // -> bool
constexpr int HostAddress = 6;                // -> text
constexpr int HostName = 7;                   // -> text
constexpr int ServerBanner = 8;               // -> text
constexpr int Fingerprint = 9;                // fingerprint type -> text
constexpr int OpenShell = 10;                 // [terminal type, rows, columns]; no answer
constexpr int VerifyKnownHost = 17;           // -> Orsk::SessionServer
constexpr int WriteKnownHost = 18;            // -> 0 recorded, 1 already known, else the check
constexpr int KnownFingerprint = 19;          // -> SHA-256 fingerprint known_hosts holds for the host
constexpr int IsAutoLogin = 20;               // -> whether automatic login is on (nothing is tried)

} // namespace SessionRequests
