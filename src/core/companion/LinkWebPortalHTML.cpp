#include "core/companion/LinkWebPortalHTML.hpp"

#include "kit/foundation/Text.hpp"

namespace corvane::LinkWebPortalHTML {
namespace {

constexpr std::string_view kHostPlaceholder = "{{HOST}}";

constexpr std::string_view kDisplayViewerPage = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1, viewport-fit=cover">
<title>Corvane Wireless Display — {{HOST}}</title>
<style>
html,body{margin:0;height:100%;background:#061118;color:#E8F4F8;font-family:-apple-system,system-ui,"Segoe UI",Roboto,sans-serif;overflow:hidden}
#stage{position:fixed;inset:0;display:flex;align-items:center;justify-content:center}
#stream{width:100%;height:100%;object-fit:contain;display:block}
#hud{position:fixed;left:50%;top:12px;transform:translateX(-50%);display:flex;gap:10px;align-items:center;padding:8px 14px;border-radius:14px;background:rgba(12,31,43,.62);border:1px solid rgba(255,255,255,.15);backdrop-filter:blur(14px);-webkit-backdrop-filter:blur(14px);font-size:14px;white-space:nowrap;transition:opacity .25s}
#hud.hidden{opacity:0;pointer-events:none}
#hud button,#hud a{font:inherit;color:#66D9EF;background:rgba(255,255,255,.08);border:1px solid rgba(255,255,255,.15);border-radius:9px;padding:5px 10px;text-decoration:none;cursor:pointer}
#statusMsg{position:fixed;left:50%;bottom:18px;transform:translateX(-50%);padding:8px 16px;border-radius:999px;background:rgba(12,31,43,.72);border:1px solid rgba(255,255,255,.15);font-size:13px}
</style>
</head>
<body>
<div id="stage">
<img id="stream" alt="Corvane Wireless Display Stream">
</div>
<div id="hud">
<span><b>Corvane Display</b> &middot; {{HOST}}</span>
<button type="button" onclick="toggleFit()">Fill / Fit</button>
<button type="button" onclick="goFullscreen()">Fullscreen</button>
<a id="backBtn" href="/">Portal</a>
</div>
<div id="statusMsg">Connecting to Mac Wireless Display stream...</div>
<script>
(function(){
var params=new URLSearchParams(location.search);
var token=params.get('token')||sessionStorage.getItem('corvane_token')||'';
var pin=params.get('pin')||sessionStorage.getItem('corvane_pin')||'';
var credential=token?'?token='+encodeURIComponent(token):(pin?'?pin='+encodeURIComponent(pin):'');
var img=document.getElementById('stream');
var hud=document.getElementById('hud');
var statusMsg=document.getElementById('statusMsg');
document.getElementById('backBtn').href='/'+credential;
function startStream(){
img.src='/stream/display.mjpg'+credential+(credential?'&':'?')+'ts='+Date.now();
}
img.onload=function(){statusMsg.style.display='none';};
img.onerror=function(){
statusMsg.textContent='Start Wireless Display in Corvane on Mac to stream... retrying';
statusMsg.style.display='block';
setTimeout(startStream,2000);
};
document.getElementById('stage').addEventListener('click',function(){hud.classList.toggle('hidden');});
hud.addEventListener('click',function(e){e.stopPropagation();});
window.toggleFit=function(){img.style.objectFit=img.style.objectFit==='cover'?'contain':'cover';};
window.goFullscreen=function(){
var d=document,e=d.documentElement;
if(!(d.fullscreenElement||d.webkitFullscreenElement)){
if(e.requestFullscreen)e.requestFullscreen();else if(e.webkitRequestFullscreen)e.webkitRequestFullscreen();
}else{
if(d.exitFullscreen)d.exitFullscreen();else if(d.webkitExitFullscreen)d.webkitExitFullscreen();
}
};
startStream();
})();
</script>
</body>
</html>
)HTML";

}  // namespace

std::string escapeHTML(std::string_view text) {
    std::string escaped = text::replaceAll(text, "&", "&amp;");
    escaped = text::replaceAll(escaped, "<", "&lt;");
    escaped = text::replaceAll(escaped, ">", "&gt;");
    return text::replaceAll(escaped, "\"", "&quot;");
}

std::string renderDisplayViewer(std::string_view hostName) {
    return text::replaceAll(kDisplayViewerPage, kHostPlaceholder, escapeHTML(hostName));
}

}  // namespace corvane::LinkWebPortalHTML
