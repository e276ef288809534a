/*
 * Connects the library's trace to a recorder for each test. The callback is set after the members
 * are built and removed before they go, so the recorder outlasts it.
 */
#pragma once

#include "foundation/ComTrace.h"
#include "support/Folder.h"
#include "support/ImportReplacement.h"
#include "support/PrivateRegistry.h"
#include "support/TraceRecorder.h"

#include <gmock/gmock.h>

/// The fixture of tests that link the library's classes.
class UnitTest : public testing::Test
{
protected:
    UnitTest() { ComTrace::getInstance().setCallback(TraceRecorder::record); }
    ~UnitTest() override { ComTrace::getInstance().setCallback(nullptr); }

    const Folder scratch{Scratch().makeFolder(L"files")};
    PrivateRegistry registry;
    TraceRecorder trace;
};
