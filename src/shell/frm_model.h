#pragma once
// "Model Select": asks which radio model a tool works with when its command line names none.
// Each program lists its own models; the result is a model token, empty when the user quits.

#include <QDialog>
#include <QString>

#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QPushButton;
class QCloseEvent;

namespace Upp {
class eStaticText;
}

namespace orvane::shell {

struct model_row {
  QString display;
  std::string token;
};

class frm_model : public QDialog {
  Q_OBJECT
 public:
  explicit frm_model(std::vector<model_row> rows, std::string first_token, QWidget* parent = nullptr);
  ~frm_model() override;

  // The chosen model; the first row's token until the user picks another, empty after Exit.
  std::string token;

  Upp::eStaticText* label = nullptr;
  QComboBox* list = nullptr;
  QPushButton* select = nullptr;
  QPushButton* exit = nullptr;

 private:
  void list_action(int index);
  void exit_action();
  std::vector<model_row> rows_;
};

}  // namespace orvane::shell
