#pragma once

#include "Platform/Kit/ViewController.h"

namespace AerloControlHelper {

// The helper's view controller: loading and the represented object are Kit's, nothing added. The
// helper program shows no window and does not link it.
class ViewController : public Kit::ViewController {
public:
    void setRepresentedObject(std::any object) override;

protected:
    void viewDidLoad() override;
};

} // namespace AerloControlHelper
