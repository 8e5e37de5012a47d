float DepthBias;
struct PS_OUT { float4 col : COLOR0; float depth : DEPTH; };
PS_OUT main(float4 col : COLOR0, float2 uv : TEXCOORD0) {
    PS_OUT o;
    o.col = col;
    o.depth = saturate(uv.x + DepthBias);
    return o;
}
