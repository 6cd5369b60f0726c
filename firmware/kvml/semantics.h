// What the KVML parser reports to, and the base of every configuration reader. It gathers the tokens of each
// statement, keeps track of the open objects, and tells the reader of each object and assignment.
#pragma once

#include <array>
#include <span>

#include "base/scope_guard.h"
#include "kvml/token.h"

namespace zmx {

class Semantics : Pinned {
 public:
  static constexpr size_t MAX_TOKENS = 32;
  static constexpr size_t MAX_CONTEXTS = 6;

  // An open object: `obj typeName(argText) {`.
  struct Context {
    TokenText typeName;
    TokenText argText;
    token_t argToken;  // Without an argument, the kind is that of the token in its place.
    int userData = 0;
  };

  // `name(arguments)`. The texts last until the next statement.
  struct Call {
    const char* name = nullptr;
    size_t count = 0;
    std::array<const char*, MAX_TOKENS> arguments{};
  };

  // Called by the parser, which pushes a statement's tokens and then ends it.
  virtual void reset();
  virtual void beginParse() {}
  virtual void endParse(int /*result*/) {}
  virtual void pushToken(const token_t* token);
  virtual void endObjectHeader();
  virtual void endObject();
  virtual void endAssignment();
  virtual void endCommand();
  virtual void beginCall();
  virtual void endCall();

 protected:
  static constexpr int TOKEN_ADDED = 0;
  static constexpr int NO_TOKEN = -1;
  static constexpr int NO_TOKEN_TABLE = -2;

  Semantics() = default;
  ~Semantics() = default;

  // For the reader. The object is the innermost context in both calls, but after a syntax error there may be
  // none. No text is null, and all last only until the next statement.
  virtual void objectBegin() {}
  virtual void objectEnd() {}
  virtual void attribute(const char* /*key*/, const char* /*eq*/, const char* /*value*/) {}
  virtual void command(const char* /*text*/) {}

  // The same for a reader that needs the tokens' kinds. A token that is missing is null.
  virtual void assignmentTokens(const token_t* key, const token_t* eq, const token_t* value);
  virtual void commandToken(const token_t* token);

  // Null when there is none.
  virtual const char* popToken();
  const Context* topContext() const { return depth_ > 0 ? &contexts_[depth_ - 1] : nullptr; }

  // Of the innermost object; both are empty outside any.
  std::string_view objectType() const { return depth_ > 0 ? topContext()->typeName.view() : ""; }
  const char* objectArgument() const { return depth_ > 0 ? topContext()->argText.c_str() : ""; }

  const Call& lastCall() const { return call_; }

  // A reader's own words, hashed into slots that it supplies empty and never fills up.
  void bindTokenTable(std::span<const token_t*> slots) { token_table_ = slots; }
  int addToken(const token_t* token);
  const token_t* findToken(std::string_view text) const;

 private:
  struct Entry {
    token_t token;
    TokenText text;
  };

  const token_t* PopEntry();
  void contextPush(const char* type_name, const token_t& argument);
  int SlotFor(std::string_view text, bool to_add) const;

  std::array<Entry, MAX_TOKENS> tokens_{};
  size_t token_count_ = 0;

  std::array<Context, MAX_CONTEXTS> contexts_{};
  size_t depth_ = 0;
  size_t refused_ = 0;  // Open objects that were too deep to get a context.

  Call call_;
  size_t call_depth_ = 0;

  std::span<const token_t*> token_table_;
};

}  // namespace zmx
