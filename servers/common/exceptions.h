// The exceptions the common library raises where the Windows build raised the application
// framework's: a failed allocation and a failed archive read or write.
#pragma once

#include <exception>

class CException : public std::exception {
public:
    const char* what() const noexcept override { return "CException"; }
};

class CMemoryException : public CException {
public:
    const char* what() const noexcept override { return "out of memory"; }
};

class CArchiveException : public CException {
public:
    enum {
        none = 0,
        genericException = 1,
        readOnly = 2,
        endOfFile = 3,
        writeOnly = 4,
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
    };
    explicit CArchiveException(int cause = none) : m_cause(cause) {}
    const char* what() const noexcept override;

    int m_cause;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowArchiveException(int cause);
