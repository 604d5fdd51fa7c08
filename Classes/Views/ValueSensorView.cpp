/*
 * One row of the sensor popup: a horizontal stack with the reading's name on the left and its
 * value on the right, filled once from the stored reading. The value text is rebuilt only when the
 * temperature unit notification arrives. layout() first lets the stack place both fields, then
 * moves them vertically so that the value shares the name's baseline. Pointer tracking switches
 * the hover background on and off.
 */
#include "Classes/Views/ValueSensorView.h"

#include "Classes/Configure/Global/NotificationName.h"
#include "Classes/Configure/Global/TemperatureUnits.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <functional>

namespace Aerlo {

namespace {

const Kit::Colour hoverBackground = Kit::Colour::white(0.01, 0.05);

} // namespace

// The label gets its height of 16 and the value field the full row height. Their widths come from
// the stack's proportional fill.
ValueSensorView::ValueSensorView(Sensor_p sensor, std::function<void()> callback, double width)
    : Kit::StackView(Kit::Rect {0, 0, width, height}), callback_(std::move(callback)), sensor_(std::move(sensor)),
      labelView_(std::make_shared<LabelField>(Kit::Rect {0, 0, 0, labelHeight}, "")),
      valueView_(std::make_shared<ValueField>(Kit::Rect {0, 0, 0, height}, ""))
{
    labelView_->textFieldCell().setTruncatesLastVisibleLine(true);
    setWantsLayer(true);
    setOrientation(Orientation::horizontal);
    setDistribution(Distribution::fillProportionally);
    setSpacing(0);
    layer().setCornerRadius(3);

    // The tooltip shows the SMC key behind the displayed name.
    labelView_->setStringValue(sensor_.name());
    labelView_->setToolTip(sensor_.key());
    showValue();
    addArrangedSubview(labelView_);
    addArrangedSubview(valueView_);

    // The tracking area covers the row's initial size and is active whether or not the app is
    // frontmost. The row itself receives the enter and exit events.
    addTrackingArea(std::make_shared<Kit::TrackingArea>(Kit::Rect {0, 0, width, height},
                                                        Kit::TrackingArea::mouseEnteredAndExited
                                                            | Kit::TrackingArea::activeInActiveApp
                                                            | Kit::TrackingArea::activeAlways,
                                                        this));
    // The observer calls back into this row through a raw pointer. The token held in
    // unitObservation_ is what ties the registration to the row.
    unitObservation_ = Foundation::NotificationCenter::defaultCenter().addObserver(
        NotificationName::updateTemperatureUnit, nullptr,
        std::bind_front(&ValueSensorView::handleUpdateTemperatureUnit, this));
}

void ValueSensorView::handleUpdateTemperatureUnit(const Foundation::Notification& notification)
{
    update(notification);
}

void ValueSensorView::showValue()
{
    // The letter names the unit the number was converted to, so the two always agree.
    temperatureUnit_.assign(1, temperatureUnitsSetting() == UnitTemperature::fahrenheit ? 'F' : 'C');
    // Only temperatures get a letter appended: the other readings' compact text is used as it is.
    std::string text = sensor_.compactValueText();
    if (sensor_.type() == SensorType::temperature)
        text += temperatureUnit_;
    valueView_->setStringValue(std::move(text));
}

void ValueSensorView::update(const Foundation::Notification& notification)
{
    // The row listens only for this name, but other names are rejected anyway.
    if (notification.name != NotificationName::updateTemperatureUnit)
        return;
    showValue();
}

void ValueSensorView::layout()
{
    Kit::StackView::layout();
    // The name is 16 high, centred in the row; the value sits on the name's baseline.
    Kit::Rect label = labelView_->frame();
    // With the row's height of 22, the name starts 3 up from the bottom.
    label.origin.y = (bounds().height() - labelHeight) / 2;
    label.size.height = labelHeight;
    labelView_->setFrame(label);

    Kit::Rect value = valueView_->frame();
    value.size.height = std::min(bounds().height(), valueView_->intrinsicContentSize().height);
    // The baseline is the name's top minus its font's ascender, with y growing upward. The value's
    // top is that baseline plus the value font's ascender, kept within the row and never below 0.
    // For example, with label ascender 12, value ascender 14 and value height 17, the baseline is
    // 7, the top 21 and the origin 4.
    const double baseline = label.maxY() - labelView_->font().ascender();
    const double top = std::min(bounds().height(), baseline + valueView_->font().ascender());
    value.origin.y = std::max(0.0, top - value.height());
    valueView_->setFrame(value);
}

// The hover fill stays until the pointer leaves, and the exit clears it entirely.
void ValueSensorView::mouseEntered(const Kit::Event&) { layer().setBackgroundColor(hoverBackground); }

void ValueSensorView::mouseExited(const Kit::Event&) { layer().setBackgroundColor(std::nullopt); }

} // namespace Aerlo
