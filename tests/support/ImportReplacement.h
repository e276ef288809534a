#pragma once

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <utility>

/// Replaces one imported system call for the code under test, for as long as the result lives:
///
///     const auto diskFull = REPLACE_IMPORT(WriteFile, [](auto real, HANDLE file, auto... rest) { ... });
///
/// `real` makes the call that was in force before, so replacements can be stacked. The handler runs on the
/// thread that makes the call. The test fails when the code under test does not import the function.
#define REPLACE_IMPORT(function, ...) ImportHook<#function, decltype(function)>::push(__VA_ARGS__)

/// Lets every call of a function fail with a result and a last error.
#define FAIL_IMPORT(function, result, error)                                                                 \
    REPLACE_IMPORT(function, [=](auto...) {                                                                  \
        SetLastError(error);                                                                                 \
        return result;                                                                                       \
    })

/// Names the code under test: the test program itself at first, or the DLL after each time it is loaded.
void SetModuleUnderTest(HMODULE module);

/// The function that an import of the module under test points at.
void* FindImport(const char* name);
void RedirectImport(const char* name, void* replacement);

class [[nodiscard]] ImportReplacement
{
public:
    explicit ImportReplacement(std::function<void()> undo) : undo_(std::move(undo)) {}
    ImportReplacement(ImportReplacement&& other) noexcept : undo_(std::exchange(other.undo_, nullptr)) {}
    ~ImportReplacement() { undo(); }

    /// Stacked replacements are undone in reverse order.
    void undo()
    {
        if (undo_)
            std::exchange(undo_, nullptr)();
    }

private:
    std::function<void()> undo_;
};

template <size_t Size>
struct ImportName
{
    constexpr ImportName(const char (&name)[Size]) { std::copy_n(name, Size, text); }
    char text[Size]{};
};

template <ImportName Name, class Function>
class ImportHook;

template <ImportName Name, class Result, class... Arguments>
class ImportHook<Name, Result(Arguments...)>
{
public:
    static ImportReplacement push(auto handler)
    {
        if (!top)
        {
            top = new Call(reinterpret_cast<Result (*)(Arguments...)>(FindImport(Name.text)));
            RedirectImport(Name.text, reinterpret_cast<void*>(&dispatch));
        }

        const Call* previous = top;
        // Never freed: a thread may still be inside the handler when it is undone.
        top = new Call([previous, handler](Arguments... arguments) mutable -> Result {
            return static_cast<Result>(handler(std::cref(*previous), arguments...));
        });
        return ImportReplacement([previous] { top = previous; });
    }

private:
    using Call = std::function<Result(Arguments...)>;

    static Result dispatch(Arguments... arguments) { return (*top.load())(arguments...); }

    static inline std::atomic<const Call*> top = nullptr;
};
