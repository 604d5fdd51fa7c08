/*
 * Hands the represented object and view loading on to Kit's view controller unchanged.
 */
#include "AerloControlHelper/ViewController.h"

namespace AerloControlHelper {

void ViewController::setRepresentedObject(std::any object)
{
    Kit::ViewController::setRepresentedObject(std::move(object));
}

void ViewController::viewDidLoad() { Kit::ViewController::viewDidLoad(); }

} // namespace AerloControlHelper
