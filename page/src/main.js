// Entry of the editor page: publishes the page's libraries and renders the editor element.
import React from "react";
import ReactDOM from "react-dom";
import Immutable from "immutable";

window.Immutable = Immutable;

var Editor = React.createClass({
  displayName: "Editor",
  render: function () {
    return React.createElement("div", { id: "editor", className: "editor", contentEditable: true });
  },
});

var container = document.createElement("div");
document.body.appendChild(container);
ReactDOM.render(React.createElement(Editor), container);
