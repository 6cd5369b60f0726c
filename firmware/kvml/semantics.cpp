#include "kvml/semantics.h"

#include "base/assert.h"
#include "kernel/print.h"

namespace zmx {

void Semantics::reset() { token_count_ = depth_ = refused_ = 0; }

void Semantics::pushToken(const token_t* token) {
  ZMX_ASSERT(token_count_ < MAX_TOKENS);
  Entry& entry = tokens_[token_count_++];
  entry.text.Assign(token->text);
  entry.token = {token->kind, entry.text.c_str()};
}

const token_t* Semantics::PopEntry() { return token_count_ > 0 ? &tokens_[--token_count_].token : nullptr; }

const char* Semantics::popToken() {
  const token_t* token = PopEntry();
  return token != nullptr ? token->text : nullptr;
}

void Semantics::endObjectHeader() {
  const token_t* argument = PopEntry();
  const char* type_name = popToken();
  ZMX_ASSERT(argument != nullptr && type_name != nullptr);
  contextPush(type_name, *argument);
  objectBegin();
}

void Semantics::contextPush(const char* type_name, const token_t& argument) {
  if (depth_ == MAX_CONTEXTS) {
    printf("%s: Semantic error. Too many embedded contexts (%u)\n", __func__, static_cast<u32>(depth_));
    ++refused_;
    return;
  }
  Context& context = contexts_[depth_++];
  context.typeName.Assign(type_name);
  context.argText.Assign(argument.text);
  context.argToken = {argument.kind, context.argText.c_str()};
  context.userData = 0;
}

void Semantics::endObject() {
  objectEnd();
  if (refused_ > 0) {
    --refused_;
  } else if (depth_ > 0) {
    --depth_;
  }
}

void Semantics::endAssignment() {
  const token_t* value = PopEntry();
  const token_t* eq = PopEntry();
  const token_t* key = PopEntry();
  assignmentTokens(key, eq, value);
}

void Semantics::assignmentTokens(const token_t* key, const token_t* eq, const token_t* value) {
  if (key != nullptr && eq != nullptr && value != nullptr) attribute(key->text, eq->text, value->text);
}

void Semantics::endCommand() {
  const token_t* argument = PopEntry();
  popToken();
  commandToken(argument);
}

void Semantics::commandToken(const token_t* token) {
  if (token != nullptr) command(token->text);
}

void Semantics::beginCall() { call_depth_ = token_count_; }

void Semantics::endCall() {
  call_.count = token_count_ - call_depth_;
  for (size_t i = call_.count; i > 0; --i) call_.arguments[i - 1] = popToken();
  call_.name = popToken();
}

// Open addressing: the first empty slot from the text's own on, or -1. A look-up also stops at the text.
int Semantics::SlotFor(std::string_view text, bool to_add) const {
  size_t sum = 0;
  for (const char c : text) sum += static_cast<u8>(c);
  for (size_t step = 0; step < token_table_.size(); ++step) {
    const size_t slot = (sum + step) % token_table_.size();
    const token_t* held = token_table_[slot];
    if (held == nullptr || (!to_add && held->text == text)) return static_cast<int>(slot);
  }
  return -1;
}

int Semantics::addToken(const token_t* token) {
  if (token == nullptr) return NO_TOKEN;
  if (token_table_.empty()) return NO_TOKEN_TABLE;
  const int hashidx = SlotFor(token->text, true);
  ZMX_ASSERT(hashidx != -1);
  token_table_[static_cast<size_t>(hashidx)] = token;
  return TOKEN_ADDED;
}

const token_t* Semantics::findToken(std::string_view text) const {
  const int slot = SlotFor(text, false);
  return slot >= 0 ? token_table_[static_cast<size_t>(slot)] : nullptr;
}

}  // namespace zmx
