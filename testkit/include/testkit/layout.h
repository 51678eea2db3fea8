// The layout check: whether a dialog, as the window system shows it with the real font, keeps
// its controls inside it and each control's text inside the control; and the gallery of
// pictures the checks leave behind when one is asked for.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui.h"
#include "platform/uitest.h"

namespace kq::testkit {

// What a user would see wrong in a dialog or page as it stands: a control (shown or hidden)
// that is not inside the dialog's client area, and a text that does not fit its control:
// buttons, check boxes, radio buttons, group boxes and text statics, single-line texts in
// their width and height, multi-line texts in their rectangle with word breaks and no word
// wider than it; two shown texts that run into each other (overlapping, or side by side with
// no gap); and a wrapped text whose lines run into another shown control (the next item below
// it, of any kind; not a group box or frame that holds it). Characters no installed face has
// count too. A control with controls of its own (a sheet's page) is checked the same way inside. One line per fault,
// naming the control by id, class and text. Any thread (the reads take no message).
std::vector<std::string> LayoutProblems(HWND dialog);

// Every dialog template the module carries (null: the program), in each language it carries
// it in, made as the template stands (its own texts, a procedure that does nothing) and held to
// LayoutProblems (all but the texts that run into each other or into other controls: a
// template shows at once the controls a program shows one at a time in one place), each fault prefixed with the
// template's id and language; each is added to the gallery under the module's name. On the calling thread.
std::vector<std::string> TemplateProblems(HMODULE module, std::string_view moduleName);

// The ten UI languages of the package's modules.
inline constexpr LANGID kUiLanguages[] = {1033, 1031, 1036, 1040, 3082, 1041, 1042, 1049, 1055, 2052};

// LayoutProblems of a window as a program shows it, each fault prefixed with its name and
// language, and the window added to the gallery under that name.
std::vector<std::string> ShownProblems(HWND window, std::string_view module, LANGID language, std::string_view name);

// The message boxes shown since the log was last cleared, added to the gallery as
// "box-<first>", "box-<first + 1>", ... and the log cleared; the faults of their texts
// (characters no installed face has), prefixed with the box's caption.
std::vector<std::string> BoxesToGallery(std::string_view module, LANGID language, int first = 1);

// The strings of the module's string table in one language (null module: the program), by id.
std::vector<std::pair<UINT, std::u16string>> StringTable(HMODULE module, LANGID language);

// Each of the texts as a message box with this caption, added to the gallery as "message-<id>";
// the faults of their texts (characters no installed face has).
std::vector<std::string> MessagesToGallery(const std::vector<std::pair<UINT, std::u16string>>& texts,
                                           std::u16string_view caption, std::string_view module, LANGID language);

// The tools key's language setting (SetupLangID) that the operator programs start in, and the
// machine's UI language (SetMachineLanguage): the programs run on a machine of that language.
void SetToolsLanguage(LANGID language);
// The machine's UI language, in which the system's own buttons speak.
void SetMachineLanguage(LANGID language);

// The short name of a UI language ("en", "de", "ja", ...; "neutral" for LANG_NEUTRAL, else the
// number).
std::string LanguageTag(LANGID language);

// When the environment's KQ_PICTURES names a folder (./run pictures), writes a picture of the
// window as <folder>/<module>/<language tag>/<name>.png; otherwise does nothing. True when
// written or not asked for.
bool AddToGallery(HWND window, std::string_view module, LANGID language, std::string_view name);
bool AddToGallery(const kq::ui::test::Picture& picture, std::string_view module, LANGID language,
                  std::string_view name);

}  // namespace kq::testkit
