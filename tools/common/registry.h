// clsRegistry: the form-based tools' one way to the registry. An object addresses one value
// through ClassKey (root), SectionKey (key path) and ValueKey (value name) and reads, writes,
// tests, creates or deletes it, lists a key's values and sub-keys, or registers a file class
// with its shell verbs for a program. No key handle is held between calls.
//
// Failures that the tools' procedures trap are thrown as RunTimeError (number, source,
// description), as a run-time error of the form-based tools is raised. One object per caller,
// on the user-interface thread.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "platform/registry/registry.h"

namespace hv::tools {

// A run-time error as the tools' procedures trap and report it (HandleError).
class RunTimeError : public std::runtime_error {
public:
    RunTimeError(std::int32_t number, std::string source, std::string description)
        : std::runtime_error(description),
          number(number),
          source(std::move(source)),
          description(std::move(description)) {}
    std::int32_t number;
    std::string source;
    std::string description;
};

// What a registry value reads as, and what a write takes: Empty, text, a 16- or 32-bit
// integer, or a byte array.
using RegVariant = std::variant<std::monostate, std::string, std::int16_t, std::int32_t,
                                std::vector<std::uint8_t>>;

inline bool IsEmpty(const RegVariant& v) {
    return std::holds_alternative<std::monostate>(v);
}

// The object-error base of the numbers that are raised offset.
inline constexpr std::int32_t kVbObjectError = static_cast<std::int32_t>(0x80040000u);
inline constexpr std::int32_t kErrRegistry = 26001;
inline constexpr std::int32_t kErrSetValue = kVbObjectError + 1048 + 26001;         // 0x800469A9
inline constexpr std::int32_t kErrEnumSections = kVbObjectError + 1048 + 26002;     // 0x800469AA
inline constexpr std::int32_t kErrAssocParameters = kVbObjectError + 1048 + 26004;  // 0x800469AC
inline constexpr std::int32_t kErrAssocNoClass = kVbObjectError + 1048 + 26005;     // 0x800469AD

class clsRegistry {
public:
    HKEY ClassKey() const { return classKey_; }
    void ClassKey(HKEY key) { classKey_ = key; }
    const std::string& SectionKey() const { return sectionKey_; }
    void SectionKey(std::string key) { sectionKey_ = std::move(key); }
    const std::string& ValueKey() const { return valueKey_; }
    void ValueKey(std::string name) { valueKey_ = std::move(name); }
    std::int32_t ValueType() const { return valueType_; }
    void ValueType(std::int32_t type) { valueType_ = type; }
    const RegVariant& Default() const { return default_; }
    void Default(RegVariant v) { default_ = std::move(v); }

    bool KeyExists() const;
    bool CreateKey();
    bool DeleteKey();
    bool DeleteValue();

    // Reading sets ValueType to the type found; a value that cannot be read gives Default.
    RegVariant Value();
    void Value(RegVariant v);

    // 1-based lists, as the tools use them: element 0 stays empty.
    bool EnumerateValues(std::vector<std::string>& sKeyNames, std::int32_t& iKeyCount) const;
    bool EnumerateSections(std::vector<std::string>& sSect, std::int32_t& iSectCount) const;

    // Registers the file class with its verbs under HKEY_CLASSES_ROOT and HKLM\SOFTWARE\Classes,
    // and as a desktop entry with a MIME type in <root>/share (association.cpp).
    void CreateEXEAssociation(const std::string& sExePath, const std::string& sClassName,
                              const std::string& sClassDescription, const std::string& sAssociation,
                              const std::string& sOpenMenuText = "", bool bSupportPrint = false,
                              const std::string& sPrintMenuText = "", bool bSupportNew = false,
                              const std::string& sNewMenuText = "", bool bSupportInstall = false,
                              const std::string& sInstallMenuText = "",
                              std::int32_t lDefaultIconIndex = -1);
    // Further verbs of a class already defined: items read in triples (name, text, command).
    void CreateAdditionalEXEAssociations(const std::string& sClassName,
                                         const std::vector<RegVariant>& vItems);

private:
    void SetClassValue(const std::string& text);
    [[noreturn]] void Raise(std::int32_t number, const std::string& description) const;
    std::string Root() const;
    std::string SetValueMessage(const RegVariant& v) const;

    HKEY classKey_ = nullptr;
    std::string sectionKey_;
    std::string valueKey_;
    std::int32_t valueType_ = 0;
    RegVariant default_;
};

}  // namespace hv::tools
