#pragma once

namespace corvane {

// How CSV reports are written. The program keeps the defaults; tests and
// callers with other needs pass their own.
struct TCSVSettings {
    enum class EEncoding {
        Default, // the system's default text encoding (UTF-8 here)
        UTF8,
        UTF16LE,
    };
    EEncoding Encoding = EEncoding::Default;
    // '\0' means the list separator of the user's regional settings.
    char Separator = '\0';
};

}
