// Sets the locale variables that choose the tools' language for the life of the object and
// puts back what was there before, for tests of messages in each language.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tools_test {

class LocaleEnv {
public:
    // LC_ALL set to `locale` (LC_MESSAGES and LANG unset); an empty `locale` unsets all three.
    explicit LocaleEnv(const std::string& locale)
    {
        for (const char* name : kNames) {
            const char* old = std::getenv(name);
            saved_[Index(name)] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
            unsetenv(name);
        }
        if (!locale.empty()) setenv("LC_ALL", locale.c_str(), 1);
    }
    ~LocaleEnv()
    {
        for (const char* name : kNames) {
            const auto& old = saved_[Index(name)];
            if (old) setenv(name, old->c_str(), 1);
            else unsetenv(name);
        }
    }
    LocaleEnv(const LocaleEnv&) = delete;
    LocaleEnv& operator=(const LocaleEnv&) = delete;

private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    static std::size_t Index(const char* name)
    {
        for (std::size_t k = 0; k < 3; ++k)
            if (std::string(kNames[k]) == name) return k;
        return 0;
    }
    std::optional<std::string> saved_[3];
};

}  // namespace tools_test
