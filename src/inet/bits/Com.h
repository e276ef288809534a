#pragma once

#include "foundation/system/Handle.h"

#include <objbase.h>

#include <functional>
#include <string>

struct InterfaceReleaser
{
    void operator()(IUnknown* object) const { object->Release(); }
};

struct TaskMemoryCloser
{
    void operator()(void* memory) const { CoTaskMemFree(memory); }
};

/// Owns one reference to a COM object.
template <class Interface>
class UniqueCom : public UniqueResource<Interface*, InterfaceReleaser>
{
public:
    Interface* operator->() const { return this->get(); }
};

/// A text that a COM method hands out.
using UniqueComText = UniqueResource<wchar_t*, TaskMemoryCloser>;

/// The system's text for the result of a COM call, or else its number.
std::wstring GetResultText(HRESULT result);

/// Runs `action` in the multithreaded apartment, whose objects no other apartment may call, and waits for it.
/// The calling thread may be in any apartment or in none, and stays so. A failure means that it did not run.
[[nodiscard]] HRESULT RunInMultithreadedApartment(const std::function<void()>& action);
