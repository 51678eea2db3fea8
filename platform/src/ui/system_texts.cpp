/*
 * Holds a fixed table of button, page and system menu captions and hands out one caption for a
 * text and a language. A lookup picks a row by language, then treats the row's two arrays as one
 * run of 25 entries, so SystemText's numbering and the order within each row have to agree. The
 * overload without a language asks the host for the user's UI language and goes through the same
 * lookup. The pointers returned are to string literals, which live as long as the program and must
 * not be freed.
 */
#include "system_texts.h"

#include <array>

#include "platform/host.h"

namespace kq::ui::detail {
namespace {

// One language's captions. Positions 0 to 18 fall in texts and 19 to 24 in menu, so inserting an
// entry in one place shifts the meaning of what follows and has to be done in all rows and in
// SystemText together.
struct Row {
  // Compared as a whole, sublanguage included: British English (2057) does not match the row of
  // 1033.
  LANGID language;
  // In SystemText's order: the buttons and the driver's page, then the system menu's items.
  std::array<const char16_t*, 19> texts;
  std::array<const char16_t*, 6> menu;
};

// The ten UI languages of the package.
constexpr Row kRows[] = {
    {1033,
     {u"OK", u"Cancel", u"&Apply", u"< &Back", u"&Next >", u"Finish", u"&Help", u"&Yes", u"&No", u"&Abort", u"&Retry",
      u"&Ignore", u"Paper/Quality", u"Media type:", u"Print quality:", u"Draft", u"Normal", u"Best", u"About..."},
     {u"&Restore", u"&Move", u"&Size", u"Mi&nimize", u"Ma&ximize", u"&Close"}},
    {1031,
     {u"OK", u"Abbrechen", u"Ü&bernehmen", u"< &Zurück", u"&Weiter >", u"Fertig stellen", u"&Hilfe", u"&Ja", u"&Nein",
      u"&Abbrechen", u"&Wiederholen", u"&Ignorieren", u"Papier/Qualität", u"Medientyp:", u"Druckqualität:", u"Entwurf",
      u"Normal", u"Optimal", u"Info..."},
     {u"&Wiederherstellen", u"&Verschieben", u"&Größe ändern", u"Mi&nimieren", u"Ma&ximieren", u"&Schließen"}},
    {1036,
     {u"OK", u"Annuler", u"&Appliquer", u"< &Précédent", u"&Suivant >", u"Terminer", u"&Aide", u"&Oui", u"&Non",
      u"&Abandonner", u"&Réessayer", u"&Ignorer", u"Papier/Qualité", u"Type de support :", u"Qualité d'impression :",
      u"Brouillon", u"Normale", u"Optimale", u"À propos de..."},
     {u"&Restaurer", u"&Déplacer", u"&Taille", u"Réd&uire", u"Agra&ndir", u"&Fermer"}},
    {1040,
     {u"OK", u"Annulla", u"&Applica", u"< &Indietro", u"&Avanti >", u"Fine", u"?", u"&Sì", u"&No", u"&Interrompi",
      u"&Riprova", u"I&gnora", u"Carta/Qualità", u"Tipo di supporto:", u"Qualità di stampa:", u"Bozza", u"Normale",
      u"Ottima", u"Informazioni..."},
     {u"&Ripristina", u"&Sposta", u"Ridimen&siona", u"Riduci a &icona", u"I&ngrandisci", u"&Chiudi"}},
    {3082,
     {u"Aceptar", u"Cancelar", u"&Aplicar", u"< &Atrás", u"&Siguiente >", u"Finalizar", u"Ay&uda", u"&Sí", u"&No",
      u"&Anular", u"&Reintentar", u"&Omitir", u"Papel/Calidad", u"Tipo de soporte:", u"Calidad de impresión:",
      u"Borrador", u"Normal", u"Óptima", u"Acerca de..."},
     {u"&Restaurar", u"&Mover", u"&Tamaño", u"Mi&nimizar", u"Ma&ximizar", u"&Cerrar"}},
    {1041,
     {u"OK", u"キャンセル", u"適用(&A)", u"< 戻る(&B)", u"次へ(&N) >", u"完了", u"ヘルプ(&H)", u"はい(&Y)",
      u"いいえ(&N)", u"中止(&A)", u"再試行(&R)", u"無視(&I)", u"用紙/品質", u"用紙の種類:", u"印刷品質:", u"下書き",
      u"標準", u"高品質", u"バージョン情報..."},
     {u"元のサイズに戻す(&R)", u"移動(&M)", u"サイズ変更(&S)", u"最小化(&N)", u"最大化(&X)", u"閉じる(&C)"}},
    {1042,
     {u"확인", u"취소", u"적용(&A)", u"< 뒤로(&B)", u"다음(&N) >", u"마침", u"도움말(&H)", u"예(&Y)", u"아니요(&N)",
      u"중단(&A)", u"다시 시도(&R)", u"무시(&I)", u"용지/품질", u"용지 종류:", u"인쇄 품질:", u"초안", u"보통", u"최상",
      u"정보..."},
     {u"복원(&R)", u"이동(&M)", u"크기 조정(&S)", u"최소화(&N)", u"최대화(&X)", u"닫기(&C)"}},
    {1049,
     {u"ОК", u"Отмена", u"&Применить", u"< &Назад", u"&Далее >", u"Готово", u"&Справка", u"&Да", u"&Нет", u"&Прервать",
      u"П&овторить", u"П&ропустить", u"Бумага/качество", u"Тип носителя:", u"Качество печати:", u"Черновик", u"Обычное",
      u"Наилучшее", u"О программе..."},
     {u"&Восстановить", u"&Переместить", u"&Размер", u"&Свернуть", u"Р&азвернуть", u"&Закрыть"}},
    {1055,
     {u"Tamam", u"İptal", u"&Uygula", u"< &Geri", u"İ&leri >", u"Son", u"&Yardım", u"&Evet", u"&Hayır", u"&Durdur",
      u"&Yeniden Dene", u"&Yoksay", u"Kağıt/Kalite", u"Ortam türü:", u"Baskı kalitesi:", u"Taslak", u"Normal",
      u"En iyi", u"Hakkında..."},
     {u"&Geri Yükle", u"&Taşı", u"&Boyut", u"&Simge Durumuna Küçült", u"&Ekranı Kapla", u"&Kapat"}},
    {2052,
     {u"确定", u"取消", u"应用(&A)", u"< 上一步(&B)", u"下一步(&N) >", u"完成", u"帮助(&H)", u"是(&Y)", u"否(&N)",
      u"中止(&A)", u"重试(&R)", u"忽略(&I)", u"纸张/质量", u"介质类型:", u"打印质量:", u"草稿", u"标准", u"最佳",
      u"关于..."},
     {u"还原(&R)", u"移动(&M)", u"大小(&S)", u"最小化(&N)", u"最大化(&X)", u"关闭(&C)"}},
};

}  // namespace

const char16_t* SystemTextOf(SystemText text, LANGID language) {
  const auto index = static_cast<std::size_t>(text);
  // The first row is the answer for a language the table lacks, so 1033 has to stay on top.
  const Row* row = &kRows[0];
  for (const Row& r : kRows)
    if (r.language == language) row = &r;
  // Index 18 gives texts[18], "About..." in English; index 19 gives menu[19 - 19], "&Restore". The
  // last valid index is 24, menu[5], and callers must stay within it.
  return index < row->texts.size() ? row->texts[index] : row->menu[index - row->texts.size()];
}

// The language is asked for anew on each call; nothing is cached here.
const char16_t* SystemTextOf(SystemText text) { return SystemTextOf(text, kq::host::GetUserDefaultUILanguage()); }

}  // namespace kq::ui::detail
