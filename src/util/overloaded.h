// A visitor made of lambdas, for std::visit. Header only; any thread.
#pragma once

namespace zarvon::util {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace zarvon::util
