/*
 * Turns a compile failure into readable text by handing its code and name to Oniguruma, which
 * inserts the name into its own wording.
 */
#include "regex/PatternError.h"

#include "regex/CallbackEncoding.h"

std::string patternErrorText(const PatternFailure& failure, const CallbackEncoding* encoding)
{
    if (failure.code == PatternError::InvalidConditionPattern)
        return "invalid conditional pattern";
    OnigUChar buffer[ONIG_MAX_ERROR_MESSAGE_LEN + 1] = {};
    OnigErrorInfo info{};
    info.enc = encoding != nullptr ? encoding->library : ONIG_ENCODING_ASCII;
    // A writable copy, since the error info takes non-const pointers; it has to outlive the call.
    std::string name = failure.name;
    info.par = reinterpret_cast<OnigUChar*>(name.data());
    info.par_end = info.par + name.size();
    const int length = onig_error_code_to_str(buffer, failure.code, &info);
    return std::string(reinterpret_cast<const char*>(buffer), length > 0 ? size_t(length) : 0);
}
