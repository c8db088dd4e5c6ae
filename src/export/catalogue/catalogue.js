(function(){
var E=[].slice.call(document.querySelectorAll('[data-n]')),N=document.querySelectorAll('section[data-n]').length,
d=document,p=d.createElement('p'),l=d.createElement('label'),i=d.createElement('input'),o=d.createElement('span');
p.className='filter';l.textContent='Filter ';i.type='search';i.placeholder='costume number, room 3, DOTT';
o.setAttribute('aria-live','polite');l.appendChild(i);p.appendChild(l);p.appendChild(o);
var m=d.querySelector('main');m.insertBefore(p,m.firstChild);
function ok(e,q){var x;if(!q)return true;
if((x=/^(?:room|r)\s*(\d+)$/.exec(q)))return e.dataset.r===String(+x[1]);
if((x=/^(?:costume|c|#)?\s*(\d+)$/.exec(q)))return e.dataset.n===String(+x[1]);
return q.split(/\s+/).every(function(w){return e.dataset.k.indexOf(w)>=0})}
i.addEventListener('input',function(){var q=i.value.trim().toLowerCase(),n=0;
E.forEach(function(e){var v=ok(e,q);e.hidden=!v;if(v&&e.tagName==='SECTION')n++});
o.textContent=q?n+' of '+N+' costumes':''})})();
