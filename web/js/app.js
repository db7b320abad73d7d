const contentArea = document.getElementById("content-area");
