// A small shared fixture for the driving tests: the demo track loaded headless with the demo
// cars' catalogue, a test drive on it and its start placement; and a variable set for the
// length of a scope.
#pragma once

#include "foundation/property_list.h"
#include "model/physics/physics_library.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_test_drive.h"
#include "vehicles/types/car_catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

class ScopedVariable {
public:
    ScopedVariable(const char16_t* name, const char16_t* value) : name_(name) {
        previous_ = g_Variables.Get(name).Text();
        g_Variables.Set(name, value, true);
    }
    ~ScopedVariable() { g_Variables.Set(name_, previous_, true); }

private:
    const char16_t* name_;
    qzSharedString previous_;
};

class DemoTrackDrive : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(QZ_DATA_DIR);
        RegisterPhysics();
        LoadCarTypes();
        drive = std::make_unique<qzCarTestDrive>(u"Maps\\Demo.QZW");
        ASSERT_TRUE(drive->StartPlacement(start, startRotation));
    }
    void TearDown() override {
        drive.reset();
        ShutdownPhysics();
        std::filesystem::current_path(previous_);
    }

    std::unique_ptr<qzCarTestDrive> drive;
    qzVector3 start;
    qzQuaternion startRotation;

private:
    std::filesystem::path previous_;
};
