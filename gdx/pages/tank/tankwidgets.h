// Building blocks of the tank pages: the drawings of the installation's images folder, and the
// merging of a register record shown by check boxes or option buttons. UI thread only.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QObject>
#include <QString>
#include <QWidget>

#include <string>

#include "gdx/binding/binding.h"
#include "gdx/pages/pagekit.h"

#pragma GCC visibility push(hidden)

namespace gdx::pages::tank {

inline constexpr int kUnitLength = 0;
inline constexpr int kUnitVolume = 3;

// <InstallDirPath>/images/<file>. Loading throws GdxError 53 for a missing file and 481 for
// one that is no picture; the label keeps the file name as its picture attribute.
std::string ImagesFolder();
void LoadPicture(QLabel* box, const std::string& file);
// A drawing with marks (labels the page places on it) gets a column left of the drawing in
// which the marks stand, each against the drawing, so that none covers it.
inline constexpr int kMarkLeft = 5;
inline constexpr int kMarkGap = 6;

// The record's device value into its check boxes or option buttons (storing false), or their
// changes into the record's output value and modified flag (storing true).
void MergeCheckboxes(binding::MultiControlTag& record, bool storing);
void MergeOptionButtons(binding::MultiControlTag& record, bool storing);

// A record the page keeps takes its set-up anew (TagRecord); the values it holds stay.
void RenewRecord(binding::MultiControlTag& record, cls_VIDevice& device, const std::string& tag,
                 std::int32_t kind, binding::ControlList controls,
                 const QObject* support = nullptr);

}  // namespace gdx::pages::tank

#pragma GCC visibility pop
