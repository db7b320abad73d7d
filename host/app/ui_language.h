#pragma once
// Every text the user sees is Brazilian Portuguese, whatever the machine's locale,
// including the texts GTK and WebKit draw themselves (date fields, the file button,
// validation messages, the buttons of the system dialogs).

namespace zaro {

// The web view's preferred language: navigator.language, Intl and the date fields.
inline constexpr const char* kPageLanguage = "pt-BR";

// GTK's and WebKit's own texts come from gettext catalogues, chosen by LANGUAGE in this
// process and in the web processes it starts. gettext ignores LANGUAGE while messages use
// the C locale, so a C or missing message locale becomes C.UTF-8, which every glibc
// system has. Changes the environment: call first in main, before any thread starts.
void useBrazilianPortugueseTexts();

}  // namespace zaro
