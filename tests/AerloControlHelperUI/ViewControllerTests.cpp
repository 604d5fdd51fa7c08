/*
 * Checks the helper's view controller on the kit test fixture. Its view is made only when first
 * asked for, and later calls return that same view. A represented object set through the derived
 * class reads back through the base reference, and setting an empty value clears it.
 */
#include "AerloControlHelper/ViewController.h"
#include "Platform/Kit/View.h"
#include "tests/Support/Kit/KitTest.h"

#include <gtest/gtest.h>
#include <string>

using HelperViewController = Kit::Testing::KitTest;

TEST_F(HelperViewController, LoadsKitsViewOnceAndKeepsTheRepresentedObject)
{
    AerloControlHelper::ViewController controller;
    EXPECT_FALSE(controller.isViewLoaded());
    EXPECT_FALSE(controller.representedObject().has_value());
    const std::shared_ptr<Kit::View> view = controller.view();
    ASSERT_TRUE(view);
    EXPECT_EQ(controller.view(), view);

    controller.setRepresentedObject(std::string("com.norvane.AerloOffline"));
    Kit::ViewController& base = controller;
    ASSERT_EQ(base.representedObject().type(), typeid(std::string));
    EXPECT_EQ(std::any_cast<std::string>(base.representedObject()), "com.norvane.AerloOffline");
    base.setRepresentedObject({});
    EXPECT_FALSE(controller.representedObject().has_value());
}
