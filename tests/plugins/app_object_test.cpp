/*
 * Checks that constructing the application object makes it the current CWinApp, and that leaving
 * its scope clears that pointer again.
 */
#include <gtest/gtest.h>

#include "runtime/app/kelmar_app.h"

TEST(ApplicationObject, StartsAndExitsWithoutDoingAnything) {
    EXPECT_EQ(nullptr, CWinApp::GetCurrent());
    {
        CKelmar_CApp app;
        EXPECT_EQ(&app, CWinApp::GetCurrent());
        EXPECT_EQ(nullptr, app.GetAppName());
        CWinApp* base = &app;
        EXPECT_TRUE(base->InitInstance());
        EXPECT_EQ(0, base->ExitInstance());
    }
    EXPECT_EQ(nullptr, CWinApp::GetCurrent());
}
